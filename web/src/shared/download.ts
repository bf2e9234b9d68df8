// The one way the page hands bytes to the window as a file: a download link,
// which the desktop shell turns into its save dialog.

/**
 * How long the link's address stays valid: the window may read it only after
 * its save dialog is answered, so it outlives any dialog a person answers.
 */
export const downloadKeepMs = 60_000;

/** Saves bytes under a file name through a download link. */
export function saveBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), downloadKeepMs);
}

/** Saves a CSV text under a file name. */
export function saveCsv(name: string, text: string): void {
  saveBlob(new Blob([text], { type: 'text/csv;charset=utf-8' }), name);
}
