// Stands in for a screen that is not built yet.
export function Placeholder({ name, screen }: { name: string; screen: string }) {
  return (
    <section data-screen={screen} className="flex min-h-[50vh] items-center justify-center p-10">
      <h2 className="font-display text-4xl uppercase tracking-wide text-ink opacity-50">{name}</h2>
    </section>
  );
}
