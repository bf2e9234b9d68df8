// The compose toolbar: formatting, link, emoji and attachments.
import type { CSSProperties, RefObject } from 'react';
import type { DraftEditor } from './useDraftEditor';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { Icon, IconButton } from '../ui';
import { LinkPanel } from './LinkPanel';
import { EmojiPanel } from './EmojiPanel';
import styles from './Toolbar.module.css';

// The attach-from-Files picker is part of the Files tab, not built yet.
const filesPickerBuilt = false;

export interface ToolbarProps {
  editor: DraftEditor;
  body: RefObject<HTMLTextAreaElement | null>;
  format: (kind: 'bold' | 'italic' | 'bullets') => void;
  insert: (text: string) => void;
}

export function Toolbar({ editor, body, format, insert }: ToolbarProps) {
  const d = editor.draft!;
  const attachable = useQuery({
    queryKey: ['filesAttachable', d.accountId],
    queryFn: () => engineApi.filesAttachable(d.accountId),
    staleTime: 60_000,
    retry: false,
    // The button opens the Files picker, which comes with the Files tab.
    enabled: filesPickerBuilt,
  });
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
        <button type="button" className={`ornevo-icon-btn ${styles.attachFromFiles}`} data-testid="attach-from-files" aria-label={translate('files.attach.action')} title={translate('files.attach.action')}>
          <Icon name="archive" size={15} />{translate('files.title')}
        </button>
      ) : null}
      {plain ? (
        <>
          <IconButton icon="image" title={translate('compose.image')} onClick={() => void editor.attach(true)} />
          <LinkPanel buttonClass="ornevo-icon-btn" onInsert={insert} selection={selection} />
          <EmojiPanel buttonClass="ornevo-icon-btn" onInsert={insert} />
        </>
      ) : null}
    </div>
  );
}
