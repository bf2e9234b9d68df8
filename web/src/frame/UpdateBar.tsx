// The update bar at the bottom of the window (its screens come with the updater).
export function UpdateBar() {
  return null;
}
