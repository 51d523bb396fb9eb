// Posting finished clips and highlights. Not built yet.
import { Placeholder } from "../Placeholder";

export function Post() {
  return <Placeholder name="Post" screen="publish" />;
}
