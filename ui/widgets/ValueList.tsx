function show(value: unknown): string {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'string') return value === '' ? '""' : value;
  return JSON.stringify(value);
}

// A record's members as rows of name and value.
export function ValueList({ record }: { record: Record<string, unknown> }) {
  return (
    <dl className="grid grid-cols-[minmax(10rem,max-content)_1fr] gap-x-6 gap-y-1 font-mono text-sm">
      {Object.entries(record).map(([key, value]) => (
        <div key={key} className="contents">
          <dt className="text-ink/60">{key}</dt>
          <dd className="break-all" data-key={key}>
            {show(value)}
          </dd>
        </div>
      ))}
    </dl>
  );
}
