import { useSettings } from '../stores/settings';
import { ValueList } from '../widgets/ValueList';

export function Root() {
  const settings = useSettings();
  return (
    <main className="min-h-screen bg-ground px-12 py-10 font-body text-ink">
      <h1 className="font-display text-6xl uppercase tracking-wide text-accent">Tovu</h1>
      <p className="mt-2 max-w-xl text-lg">Find the decisive moments in long video.</p>
      <section className="mt-10 rounded-2xl border border-line bg-white/60 p-6" aria-label="Settings">
        <h2 className="mb-4 font-mono text-xs uppercase tracking-widest text-ink/60">Settings</h2>
        {settings.status === 'loading' && <p id="settings-loading">Reading the settings…</p>}
        {settings.status === 'failed' && (
          <p id="settings-error" role="alert" className="text-red-700">
            Tovu couldn't read its settings. ({settings.error})
          </p>
        )}
        {settings.status === 'loaded' && <ValueList record={settings.settings} />}
      </section>
    </main>
  );
}
