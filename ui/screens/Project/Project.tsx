// One open project: the face the user is at (Set up, Keep, Made, Post), Keep's tabs, and
// the run's progress wherever a result is still being made.
import { Fragment, useState } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { hasSelectedRun, type Face } from "../../stores/projectRules";
import { projectPlace, useSayKept } from "../../stores/unsaid";
import { Arrange } from "../Arrange/Arrange";
import { Post } from "../Post/Post";
import { FACES } from "./faces";
import { KeepFace } from "./KeepFace";
import { MadeFace } from "./MadeFace";
import { keepTabs } from "./projectView";
import { useProjectView } from "./useProjectView";

export function Project() {
  const { project, reloadKey } = useStore(useAppStores().places);
  return <Fragment key={`${project?.fileHash}:${reloadKey}`}>{project ? <ProjectView /> : null}</Fragment>;
}

function ProjectView() {
  const p = useProjectView();
  const { stores, places, timeline, fileHash, hasRun, face, setKeepTab, paths, facts } = p;
  // A change refused after its screen went (Set up's AI switch once started) is said here, on
  // the face the user is at, until they go to another.
  const [note, setNote] = useState<{ text: string; face: Face } | null>(null);
  useSayKept(stores.unsaid, projectPlace(fileHash), (text) => setNote({ text, face }));
  if (note && note.face !== face) setNote(null);
  const screen = FACES[face]({
    setUp: {
      highlightExists: hasRun || hasSelectedRun(timeline),
      onStarted: () => stores.places.showFace("clips"),
      // Rearranging works on a draft of the reel's videos: Cancel leaves the reel as it was.
      onRearrange: (places.reelClips?.length ?? 0) > 1 ? () => (places.reelDraft ? stores.places.dropReelDraft() : stores.places.draftReel()) : undefined,
    },
    arrangeInline: places.reelDraft && places.reelClips ? <Arrange inline onDone={stores.places.dropReelDraft} /> : null,
    keep: () => <KeepFace p={p} />,
    made: () => <MadeFace p={p} />,
    post: () => (
      <Post
        fileHash={fileHash}
        sourcePaths={paths}
        onClips={() => {
          setKeepTab("clips");
          stores.places.showFace(places.lastKeepFace);
        }}
        onHighlight={
          hasRun || hasSelectedRun(timeline) || !keepTabs(facts).includes("cut")
            ? undefined
            : () => {
                setKeepTab("cut");
                stores.places.showFace(places.lastKeepFace);
              }
        }
      />
    ),
  });
  return (
    <div data-project={fileHash}>
      {note && (
        <p role="alert" data-testid="project-note" className="px-10 pt-4 text-sm text-red-500">
          {note.text}
        </p>
      )}
      {screen}
    </div>
  );
}
