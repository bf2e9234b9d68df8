// Files dropped on a compose form become attachments.
import { type DragEvent } from 'react';
import { type DraftEditor } from './useDraftEditor';

/** Files dropped anywhere on the form are attached. */
export function dropHandlers(editor: DraftEditor, setOver: (over: boolean) => void) {
  const hasFiles = (e: DragEvent) => [...e.dataTransfer.types].includes('Files');
  return {
    onDragOver: (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      setOver(true);
    },
    onDragLeave: () => setOver(false),
    onDrop: (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      setOver(false);
      void editor.attachDropped([...e.dataTransfer.files]);
    },
  };
}
