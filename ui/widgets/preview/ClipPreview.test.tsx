// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { installFake } from "../../test/fakeBridge";
import { mountEachTest, page, render } from "../../test/widget";
import { ClipPreview } from "./ClipPreview";

mountEachTest();
beforeEach(() => {
  installFake();
});

const branded = { ...STYLE_DEFAULTS, progressBar: true, logo: "/logos/shop.png", hook: false };
const overlays = () => Array.from(page().querySelectorAll("[data-overlay]")).map((e) => e.getAttribute("data-overlay"));

describe("ClipPreview", () => {
  it.each([
    ["with its brand", true, ["progress", "logo"]],
    ["without its brand", false, []],
  ])("draws a style %s as it will be made", async (_, brand, shown) => {
    await render(<ClipPreview style={{ ...branded, brand }} aspect={0.5625} width={180} proxyPath={null} startS={0} endS={1.2} still={0.5} words={[]} />);
    expect(overlays()).toEqual(shown);
  });
});
