// The Calendar tab's keys, while it is shown and no message is being read:
// arrows move by a month or week, "t" goes to today, "m" and "w" choose the
// view, Escape closes the day panel.
import { appStore } from '../frame/appStore';
import { calendarStore } from './calendarStore';

function editing(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement ||
    (target instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit'].includes(target.type));
}

export function calendarKey(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey || editing(e.target)) return;
  if (appStore.getState().tab !== 'calendar') return;
  const s = calendarStore.getState();
  if (s.readId !== null) return;
  const run: Record<string, () => void> = {
    ArrowLeft: () => s.go(-1),
    ArrowRight: () => s.go(1),
    t: () => s.today(),
    m: () => s.setPrefs({ view: 'month' }),
    w: () => s.setPrefs({ view: 'week' }),
    Escape: () => s.openDayPanel(null),
  };
  const action = run[e.key];
  if (!action) return;
  e.preventDefault();
  action();
}

export function installCalendarKeys(): () => void {
  window.addEventListener('keydown', calendarKey);
  return () => window.removeEventListener('keydown', calendarKey);
}
