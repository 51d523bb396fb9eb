// @vitest-environment jsdom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { displayName, nameToSave } from "../../stores/projectNames";
import { ProjectNameField } from "./ProjectNameField";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("project name rules", () => {
  it.each([
    ["My_trip [a1B2c3].mp4", "My_trip [a1B2c3].mp4", "My trip"],
    ["_ [a1B2c3].mp4", "_ [a1B2c3].mp4", "_ [a1B2c3]"],
    [".mp4", ".mp4", ".mp4"],
    ["Our trip", null, "Our trip"],
  ])("%s (file %s) shows as %s", (name, file, shown) => expect(displayName(name, file)).toBe(shown));

  it.each([
    ["same name with extra blanks", "  Our   trip ", "Our trip", "a.mp4", null],
    ["cleared, with a name of its own", "", "Our trip", "a.mp4", ""],
    ["cleared, still its file name", "  ", "a.mp4", "a.mp4", null],
    ["typed back to the file name", "a.mp4", "Our trip", "a.mp4", ""],
    ["a 100-character paste", "x".repeat(100), "a.mp4", "a.mp4", "x".repeat(80)],
    ["a tab inside", "Beach\tday", "a.mp4", "a.mp4", "Beach day"],
  ])("%s saves %j", (_case, typed, name, file, saved) => expect(nameToSave(typed, name, file)).toBe(saved));
});

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.restoreAllMocks();
});

function Owner({ onSave, pressToEdit }: { onSave: (name: string) => Promise<unknown>; pressToEdit?: boolean }) {
  const [editing, setEditing] = useState(false);
  return (
    <>
      <ProjectNameField name="Our trip" fileName="trip.mp4" editing={editing} onEditing={setEditing} onSave={onSave} pressToEdit={pressToEdit} />
      <button type="button" data-start onClick={() => setEditing(true)} />
    </>
  );
}

const field = () => container.querySelector<HTMLInputElement>('input[aria-label="Project name"]');
const type = (text: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field(), text);
    field()!.dispatchEvent(new Event("input", { bubbles: true }));
  });
const key = (k: string) => act(() => field()!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));

describe("the project name field", () => {
  it("starts on a press with the whole name selected, and saves once on Enter", async () => {
    const saves: string[] = [];
    let settle = () => undefined as void;
    const onSave = (name: string) => {
      saves.push(name);
      return new Promise<void>((resolve) => (settle = resolve));
    };
    act(() => root.render(<Owner onSave={onSave} />));
    const name = container.querySelector<HTMLButtonElement>('button[aria-label="Our trip. Rename"]')!;
    act(() => name.click());
    expect(document.activeElement).toBe(field());
    expect([field()!.selectionStart, field()!.selectionEnd]).toEqual([0, 8]);
    expect(field()!.placeholder).toBe("trip.mp4");

    await type("  Beach\u0000day ");
    const outside = vi.fn();
    window.addEventListener("keydown", outside);
    key("Enter");
    window.removeEventListener("keydown", outside);
    expect(outside).not.toHaveBeenCalled();
    expect(field()!.disabled).toBe(true);
    act(() => field()!.blur());
    expect(saves).toEqual(["Beach day"]);
    await act(async () => settle());
    expect(field()).toBeNull();
  });

  it("ends editing when the save fails, and Escape saves nothing", async () => {
    const onSave = vi.fn(() => Promise.reject(new Error("locked")));
    act(() => root.render(<Owner onSave={onSave} />));
    act(() => container.querySelector<HTMLButtonElement>("[data-start]")!.click());
    await type("Other");
    await act(async () => field()!.blur());
    expect(field()).toBeNull();

    act(() => container.querySelector<HTMLButtonElement>("[data-start]")!.click());
    expect(field()!.value).toBe("Our trip");
    await type("Never");
    key("Escape");
    expect(field()).toBeNull();
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it("does not start on a press when its owner starts it", () => {
    act(() => root.render(<Owner onSave={() => Promise.resolve()} pressToEdit={false} />));
    expect(container.querySelector("button[aria-label$='. Rename']")).toBeNull();
    expect(container.textContent).toBe("Our trip");
  });
});
