// The width the Contacts tab's lists have beside the app's rail, followed as the window resizes:
// the lists drop columns that would not fit.
import { useEffect, useState } from 'react';

const railWidth = 302;

export function useContentWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth - railWidth);
  useEffect(() => {
    const measure = () => setWidth(window.innerWidth - railWidth);
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, []);
  return width;
}
