import { useEffect, useState } from 'react';
import { errorText, invoke } from '../core/bridge';
import { toCamel } from '../core/camel';

export type SettingsState =
  | { status: 'loading' }
  | { status: 'loaded'; settings: Record<string, unknown> }
  | { status: 'failed'; error: string };

// The settings view as the `settings` command answers it, in camelCase.
export function useSettings(): SettingsState {
  const [state, setState] = useState<SettingsState>({ status: 'loading' });
  useEffect(() => {
    let live = true;
    invoke('settings').then(
      (value) => live && setState({ status: 'loaded', settings: toCamel(value) }),
      (failure) => live && setState({ status: 'failed', error: errorText(failure) }),
    );
    return () => {
      live = false;
    };
  }, []);
  return state;
}
