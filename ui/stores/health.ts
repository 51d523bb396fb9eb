// The tool check's answer: null before it arrives and when it failed.
import { health, type HealthAnswer } from "../commands/desktop";
import { Store } from "./store";

export type { HealthAnswer } from "../commands/desktop";

export class HealthStore extends Store<HealthAnswer | null> {
  constructor() {
    super(null);
  }

  check = async (): Promise<void> => {
    this.set(await health().catch(() => null));
  };
}
