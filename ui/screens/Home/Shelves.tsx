// The shelves bar above the projects: All, Favourites and each collection as tabs with
// their counts, the selected collection's menu, and naming a new collection.
import { useMemo, useRef, useState } from "react";
import { useMenuClose } from "./useMenuClose";
import { ALL_SHELF, FAVOURITES_SHELF, MAX_COLLECTION_NAME, type CollectionsState } from "../../stores/collections";

export function NameField(props: { initial: string; label: string; onDone: (name: string | null) => void }) {
  const { initial, label, onDone } = props;
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const finish = (name: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(name);
  };
  return (
    <input
      autoFocus
      aria-label={label}
      placeholder="Name it"
      maxLength={MAX_COLLECTION_NAME}
      value={text}
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") finish(text.trim() || null);
        if (e.key === "Escape") {
          e.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(text.trim() || null)}
      className="w-40 rounded-full border border-accent bg-transparent px-3 py-1 text-sm outline-none"
    />
  );
}

export function Shelves(props: {
  state: CollectionsState;
  shelf: string;
  /** The projects listed, whatever the shelf. */
  projects: readonly { fileHash: string }[];
  bounce: string | null;
  /** A card is being dragged, and over which shelf. */
  dragging: boolean;
  dragOver: string | null;
  /** Naming a new collection, with the project it starts with when a card asked. */
  naming: { project: string | null } | null;
  onNaming: (naming: { project: string | null } | null) => void;
  onShelf: (shelf: string) => void;
  onCreate: (name: string, project: string | null) => void;
  onRename: (id: string, name: string) => void;
  onDelete: (id: string) => void;
}) {
  const { state, shelf, projects, bounce, dragging, dragOver, naming, onNaming, onShelf, onCreate, onRename, onDelete } = props;
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [armed, setArmed] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  // Counted again only when the projects or the shelves change, not each time the home scrolls;
  // the set of listed projects is let go once counted.
  const tabs = useMemo(() => {
    const here = new Set(projects.map((p) => p.fileHash));
    const count = (list: string[]) => list.filter((h) => here.has(h)).length;
    return [
      { key: ALL_SHELF, name: "All", count: projects.length },
      { key: FAVOURITES_SHELF, name: "Favourites", count: count(state.favourites) },
      ...state.collections.map((c) => ({ key: c.id, name: c.name, count: count(c.projects) })),
    ];
  }, [projects, state]);

  const closeMenu = () => {
    setMenuOpen(false);
    setArmed(false);
  };
  useMenuClose("Collection menu", menuOpen, menu, closeMenu);

  return (
    <nav aria-label="Shelves" className="flex flex-wrap items-center gap-2">
      {tabs.map((tab) => {
        const selected = tab.key === shelf;
        const collection = tab.key !== ALL_SHELF && tab.key !== FAVOURITES_SHELF;
        if (renaming === tab.key)
          return (
            <NameField
              key={tab.key}
              initial={tab.name}
              label={`Rename ${tab.name}`}
              onDone={(name) => {
                setRenaming(null);
                if (name) onRename(tab.key, name);
              }}
            />
          );
        return (
          <div key={tab.key} className="relative flex items-center" ref={selected && collection ? menu : undefined}>
            <button
              type="button"
              data-shelf={tab.key}
              aria-pressed={selected}
              onClick={() => onShelf(tab.key)}
              className={`flex items-center gap-2 rounded-full px-3 py-1 text-sm transition-transform ${selected ? "bg-ink text-ground" : "border border-line"} ${bounce === tab.key ? "animate-bounce" : ""} ${dragging && tab.key !== ALL_SHELF && dragOver === tab.key ? "scale-110 border-accent" : ""}`}
            >
              <span className="max-w-[12rem] truncate">{tab.name}</span>
              <span className="text-xs opacity-70">{tab.count}</span>
            </button>
            {selected && collection && (
              <>
                <button type="button" aria-label={`More for ${tab.name}`} aria-expanded={menuOpen} onClick={() => (menuOpen ? closeMenu() : setMenuOpen(true))} className="px-2">
                  ⋯
                </button>
                {menuOpen && (
                  <div role="menu" className="absolute top-full left-0 z-20 mt-1 flex w-56 flex-col rounded-xl border border-line bg-ground py-1 shadow-lg">
                    <button
                      type="button"
                      role="menuitem"
                      onClick={() => {
                        closeMenu();
                        setRenaming(tab.key);
                      }}
                      className="px-3 py-1.5 text-left hover:bg-line/40"
                    >
                      Rename…
                    </button>
                    <button
                      type="button"
                      role="menuitem"
                      onClick={() => {
                        if (!armed) return setArmed(true);
                        closeMenu();
                        onDelete(tab.key);
                      }}
                      className="px-3 py-1.5 text-left text-red-700 hover:bg-line/40"
                    >
                      {armed ? "Press again to delete it" : "Delete collection"}
                    </button>
                    <p className="px-3 py-1 text-xs opacity-60">Its projects stay where they are.</p>
                  </div>
                )}
              </>
            )}
          </div>
        );
      })}
      {naming ? (
        <NameField
          initial=""
          label="Name the new collection"
          onDone={(name) => {
            onNaming(null);
            if (name) onCreate(name, naming.project);
          }}
        />
      ) : (
        <button type="button" data-shelf="new" onClick={() => onNaming({ project: null })} className={`rounded-full border border-dashed px-3 py-1 text-sm ${dragOver === "new" ? "scale-110 border-accent" : "border-line"}`}>
          {dragging ? "Drop to start one" : "New collection"}
        </button>
      )}
      {dragging && <span className="text-xs opacity-70">Drop on a collection to add it</span>}
    </nav>
  );
}
