// Write to many's layout: whether the window is wide enough for the preview beside the Email AI
// panel, and whether that panel is shown (on a narrow window it takes the preview's place).
import { useCallback, useEffect, useState } from 'react';
import { useMediaQuery } from '../../ui';

export interface WtmLayout {
  wide: boolean;
  aiShown: boolean;
  toggleAi: () => void;
  /** After a draft from the panel is used: on a narrow window the preview comes back. */
  backToPreview: () => void;
}

export function useWtmLayout(): WtmLayout {
  const wide = useMediaQuery('(min-width: 1280px)');
  const [aiShown, setAiShown] = useState(true);
  useEffect(() => {
    if (!wide) setAiShown(false);
  }, [wide]);
  const toggleAi = useCallback(() => setAiShown((v) => !v), []);
  const backToPreview = useCallback(() => {
    if (!wide) setAiShown(false);
  }, [wide]);
  return { wide, aiShown, toggleAi, backToPreview };
}
