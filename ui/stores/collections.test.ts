// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  addCollection,
  addToCollection,
  COLLECTIONS_KEY,
  CollectionsStore,
  deleteCollection,
  emptyCollections,
  forgetProject,
  newCollectionId,
  parseCollections,
  removeFromCollection,
  renameCollection,
  shelfFilter,
  takeBack,
  toggleFavourite,
  type CollectionsChange,
  type CollectionsState,
} from "./collections";

const apply = (...changes: CollectionsChange[]) => changes.reduce<CollectionsState>((s, c) => c(s), emptyCollections());
const names = (state: CollectionsState) => state.collections.map((c) => c.name);

describe("collections", () => {
  beforeEach(() => localStorage.clear());

  it("reads stored state leniently", () => {
    expect(parseCollections("nope")).toEqual(emptyCollections());
    expect(parseCollections([1])).toEqual(emptyCollections());
    expect(
      parseCollections({
        favourites: ["a", "", 3, "a", "b"],
        collections: [
          { id: "c1", name: "  Trips  ", projects: ["x", "x", null, "y"] },
          { id: "c1", name: "Second with the same id", projects: [] },
          { id: "c2", name: "   ", projects: [] },
          { id: 3, name: "No text id" },
          { id: "c3", name: "x".repeat(50) },
        ],
      }),
    ).toEqual({
      favourites: ["a", "b"],
      collections: [
        { id: "c1", name: "Trips", projects: ["x", "y"] },
        { id: "c3", name: "x".repeat(40), projects: [] },
      ],
    });
  });

  it("numbers names that are taken, ignoring case, and cuts long ones to leave room", () => {
    const long = "L".repeat(40);
    const state = apply(
      addCollection("a", "Trips"),
      addCollection("b", "trips"),
      addCollection("c", " Trips "),
      addCollection("d", "   "),
      addCollection("e", long),
      addCollection("f", long + "more"),
    );
    expect(names(state)).toEqual(["Trips", "trips 2", "Trips 3", "New collection", long, "L".repeat(38) + " 2"]);
  });

  it("renames: own name in another case as typed, another's name numbered, empty ignored", () => {
    const start = apply(addCollection("a", "Trips"), addCollection("b", "Dogs"));
    expect(names(renameCollection("a", "TRIPS")(start))).toEqual(["TRIPS", "Dogs"]);
    expect(names(renameCollection("a", "dogs")(start))).toEqual(["dogs 2", "Dogs"]);
    expect(renameCollection("a", "  ")(start)).toBe(start);
  });

  it("takes a name in another case by one fold, whatever letters stand beside it", () => {
    const state = apply(addCollection("a", "ΟΔΟΣ"), addCollection("b", "οδοσ"), addCollection("c", "οδος"), addCollection("d", "Straße"), addCollection("e", "STRASSE"));
    expect(names(state)).toEqual(["ΟΔΟΣ", "οδοσ 2", "οδος 3", "Straße", "STRASSE 2"]);
    expect(names(renameCollection("a", "οδος")(state))[0]).toBe("οδος");
  });

  it("keeps favourites and projects newest first, once each, and forgets a deleted project everywhere", () => {
    let state = apply(addCollection("a", "Trips", ["x"]), toggleFavourite("x"), toggleFavourite("y"), addToCollection("a", "y"), addToCollection("a", "x"));
    expect(state.favourites).toEqual(["y", "x"]);
    expect(state.collections[0].projects).toEqual(["x", "y"]);
    expect(shelfFilter(state, "all")).toBeNull();
    expect(shelfFilter(state, "favourites")).toEqual(["y", "x"]);
    expect(shelfFilter(state, "a")).toEqual(["x", "y"]);
    expect(shelfFilter(state, "gone")).toBeNull();
    expect(toggleFavourite("y")(state).favourites).toEqual(["x"]);
    expect(removeFromCollection("a", "x")(state).collections[0].projects).toEqual(["y"]);
    state = forgetProject("x")(state);
    expect(state).toEqual({ favourites: ["y"], collections: [{ id: "a", name: "Trips", projects: ["y"] }] });
    expect(deleteCollection("a")(state).collections).toEqual([]);
  });

  it.each<[string, CollectionsChange]>([
    ["a project put on a shelf", addToCollection("b", "p2")],
    ["a project taken off a shelf", removeFromCollection("a", "p1")],
    ["a deleted collection", deleteCollection("a")],
    ["a new collection", addCollection("c", "Walks", ["p3"])],
    ["a renamed collection", renameCollection("b", "Days")],
  ])("takes back %s alone, keeping what changed since", (_, change) => {
    const before = apply(addCollection("a", "Nights", ["p1", "p2"]), addCollection("b", "Trips", ["p1"]), addCollection("z", "Zoo"));
    const since = (s: CollectionsState) => toggleFavourite("p4")(addToCollection("z", "p5")(s));
    const after = change(before);
    expect(takeBack(before, after)(since(after))).toEqual(since(before));
  });

  it("makes ids of the time and four random characters", () => {
    expect(newCollectionId(36 ** 3, () => 0.5)).toBe("c1000iiii");
  });

  it("stores every change under its key and reads it once", () => {
    localStorage.setItem(COLLECTIONS_KEY, JSON.stringify({ favourites: ["a"], collections: [] }));
    const collections = new CollectionsStore();
    expect(collections.current().favourites).toEqual(["a"]);
    collections.change(toggleFavourite("b"));
    expect(JSON.parse(localStorage.getItem(COLLECTIONS_KEY)!).favourites).toEqual(["b", "a"]);
  });
});
