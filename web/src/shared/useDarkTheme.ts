// Whether the page is drawn dark now, for what the CSS tokens cannot reach
// (a frame's own document, a picture with a dark version).
import { useEffect, useState } from 'react';

const isDark = () => document.documentElement.classList.contains('dark');

/** Follows the `dark` class of the root element, which the frame's theme sets. */
export function useDarkTheme(): boolean {
  const [dark, setDark] = useState(isDark);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(isDark()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, []);
  return dark;
}
