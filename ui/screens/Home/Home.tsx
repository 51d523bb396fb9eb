// The projects home. Until it is built it shows its name, and the error an opening left.
import { useStore } from "../../core/hooks";
import { Placeholder } from "../Placeholder";
import { useAppStores } from "../appStores";

export function Home() {
  const { homeError } = useStore(useAppStores().library);
  return (
    <>
      <Placeholder name="Projects" screen="projects" />
      {homeError && (
        <p role="alert" data-testid="home-error" className="px-10 text-center text-red-700">
          {homeError}
        </p>
      )}
    </>
  );
}
