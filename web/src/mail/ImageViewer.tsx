// A picture of a message shown large over the thread, closed by Escape or a click.
import { useEffect, useRef } from 'react';
import { translate } from '../catalog/catalog';
import { Button } from '../ui';
import styles from './ImageViewer.module.css';

export function ImageViewer({ src, sources, onClose }: { src: string; sources: string; onClose: () => void }) {
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    close.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  const escaped = src.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const doc = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src ${sources}; style-src 'unsafe-inline'"><style>html,body{margin:0;height:100%;display:flex;align-items:center;justify-content:center}img{max-width:100%;max-height:100%;object-fit:contain;border-radius:6px;box-shadow:0 10px 40px rgba(0,0,0,.4);background:#fff}</style></head><body><img src="${escaped}"></body></html>`;
  return (
    <div className={styles.imageViewer} role="dialog" aria-modal="true" aria-label={translate('pane.image')} data-testid="image-viewer" onClick={onClose}>
      <div className={styles.row}>
        <Button ref={close} variant="secondary" onClick={onClose}>{translate('action.close')}</Button>
      </div>
      <iframe className={styles.iframe} title={translate('pane.image')} sandbox="" srcDoc={doc} />
    </div>
  );
}
