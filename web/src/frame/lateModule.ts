// A module of the page loaded on first use and kept: `get()` answers it once
// it is in, `load()` starts it (once, however many ask) and answers it. A
// load that failed is tried again by the next `load()`, so a tab whose code
// could not be fetched opens on a later try.
export interface LateModule<T> {
  get(): T | undefined;
  load(): Promise<T>;
}

export function lateModule<T>(importer: () => Promise<T>): LateModule<T> {
  let loaded: { value: T } | undefined;
  let pending: Promise<T> | undefined;
  return {
    get: () => loaded?.value,
    load() {
      if (loaded) return Promise.resolve(loaded.value);
      pending ??= importer().then(
        (value) => {
          loaded = { value };
          return value;
        },
        (error: unknown) => {
          pending = undefined;
          throw error;
        },
      );
      return pending;
    },
  };
}
