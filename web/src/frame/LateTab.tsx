// A tab's rail or pane whose code loads at the tab's first showing. Not
// React's lazy(): that suspends, and React holds a suspended boundary's
// content back until 300 ms after its fallback was shown, so a tab whose code
// and data were in after 150 ms still waited for the rest. Here the code's
// arrival is an ordinary state update, shown in the next frame.
import { useEffect, useState, type ComponentType } from 'react';
import type { LateModule } from './lateModule';

export function lateTab<M, P extends object>(module: LateModule<M>, pick: (m: M) => ComponentType<P>): ComponentType<P> {
  function LateTab(props: P) {
    const [state, setState] = useState<{ module?: M; error?: unknown }>(() => ({ module: module.get() }));
    const loaded = state.module ?? module.get();
    useEffect(() => {
      if (loaded !== undefined) return;
      let live = true;
      module.load().then(
        (m) => {
          if (live) setState({ module: m });
        },
        (error: unknown) => {
          if (live) setState({ error });
        },
      );
      return () => {
        live = false;
      };
    }, [loaded]);
    // As lazy() would: the nearest error boundary shows a load that failed.
    if (state.error !== undefined) throw state.error;
    if (loaded === undefined) return null;
    const Component = pick(loaded);
    return <Component {...props} />;
  }
  return LateTab;
}
