// The compose toolbar: formatting, link, emoji and attachments.
import { useMemo, useState, type CSSProperties, type RefObject } from 'react';
import type { DraftEditor } from './useDraftEditor';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { Icon, IconButton } from '../ui';
import { LinkPanel } from './LinkPanel';
import { EmojiPanel } from './EmojiPanel';
import { attachedFileIds, FilesPicker } from '../files';
import styles from './Toolbar.module.css';

export interface ToolbarProps {
  editor: DraftEditor;
  body: RefObject<HTMLTextAreaElement | null>;
  format: (kind: 'bold' | 'italic' | 'bullets') => void;
  insert: (text: string) => void;
  /** Opens the template picker; absent where the address offers none to choose from. */
  onUseTemplate?: () => void;
}

export function Toolbar({ editor, body, format, insert, onUseTemplate }: ToolbarProps) {
  const d = editor.draft!;
  const attachable = useQuery({
    queryKey: ['filesAttachable', d.accountId],
    queryFn: () => engineApi.filesAttachable(d.accountId),
    staleTime: 60_000,
    retry: false,
  });
  const [picking, setPicking] = useState(false);
  const attachedIds = useMemo(() => attachedFileIds(d.attachments), [d.attachments]);
  const plain = !d.templateId;
  const sep = <span className={styles.divider} />;
  const selection = () => {
    const t = body.current;
    return t ? t.value.slice(t.selectionStart, t.selectionEnd) : '';
  };
  const formatButton = (mark: string, title: string, kind: 'bold' | 'italic' | 'bullets', style?: CSSProperties) => (
    <button type="button" className={`ornevo-icon-btn ${styles.mark}`} title={title} aria-label={title} onClick={() => format(kind)}
      style={{ ...style }}>{mark}</button>
  );
  return (
    <div className={`ov-tools ${styles.row}`}>
      {plain ? (
        <>
          {formatButton(translate('compose.boldMark'), translate('compose.bold'), 'bold', { fontWeight: 800 })}
          {formatButton(translate('compose.italicMark'), translate('compose.italic'), 'italic', { fontStyle: 'italic', fontFamily: 'serif' })}
          {formatButton('•', translate('compose.bulletList'), 'bullets')}
          {sep}
        </>
      ) : null}
      <IconButton icon="paperclip" title={translate('compose.attach')} onClick={() => void editor.attach(false)} testId="compose-attach" />
      {attachable.data?.attachable ? (
        <button type="button" className={`ornevo-icon-btn ${styles.attachFromFiles}`} data-testid="attach-from-files" aria-label={translate('files.attach.action')} title={translate('files.attach.action')}
          onClick={() => setPicking(true)}>
          <Icon name="archive" size={15} />{translate('files.title')}
        </button>
      ) : null}
      {attachable.data?.attachable ? (
        <FilesPicker accountId={d.accountId} open={picking} onClose={() => setPicking(false)} attachedFileIds={attachedIds}
          onAttach={(rows) => editor.attachFromFiles(rows.map((r) => ({ id: r.id, filename: r.filename, contentType: r.contentType, sizeBytes: r.sizeBytes })))} />
      ) : null}
      {plain ? (
        <>
          <IconButton icon="image" title={translate('compose.image')} onClick={() => void editor.attach(true)} />
          <LinkPanel buttonClass="ornevo-icon-btn" onInsert={insert} selection={selection} />
          <EmojiPanel buttonClass="ornevo-icon-btn" onInsert={insert} />
          {onUseTemplate ? <IconButton icon="book" title={translate('template.use')} onClick={onUseTemplate} testId="compose-use-template" /> : null}
        </>
      ) : null}
    </div>
  );
}
