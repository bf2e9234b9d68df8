// The diagram of a contacts CSV, in the interface's light or dark. Its full
// size opens in a dialog: the desktop program opens no windows of its own.
import { useState } from 'react';
import { useDarkTheme } from '../../shared/useDarkTheme';
import { Dialog } from '../../ui';
import { diagram } from './contactsFiles';
import styles from './CsvFormatFigure.module.css';

export function CsvFormatFigure({ alt, caption, testId }: { alt: string; caption?: string; testId: string }) {
  const src = useDarkTheme() ? diagram.dark : diagram.light;
  const [full, setFull] = useState(false);
  return (
    <figure className={styles.figure} data-testid={testId}>
      {caption ? <figcaption className={styles.caption}>{caption}</figcaption> : null}
      <button type="button" className={styles.open} title="Open the diagram at full size" onClick={() => setFull(true)}>
        <img className={styles.picture} src={src} alt={alt} width={1600} height={795} />
      </button>
      {full ? (
        <Dialog open onClose={() => setFull(false)} title="Contacts CSV" width={900}>
          <img className={styles.picture} src={src} alt={alt} width={1600} height={795} />
        </Dialog>
      ) : null}
    </figure>
  );
}
