// Email AI: a chat in which an assistant, on the API server or on this
// computer through the local AI bridge, writes one email with merge fields
// that fits every chosen person. Its drafts change nothing until the user
// presses "Use this draft". Its container, `useEmailAi`, owns the reads and
// the chat; this lays out the picker, the log and the composer.
import { memo } from 'react';
import { Icon } from '../../ui';
import type { Selection } from '../../workspace';
import { EmailAiComposer } from './EmailAiComposer';
import { EmailAiLog } from './EmailAiLog';
import { EmailAiPicker } from './EmailAiPicker';
import { ProviderBadge } from './ProviderBadge';
import { SourceTag } from './SourceTag';
import { useEmailAi } from './useEmailAi';
import styles from './EmailAiPanel.module.css';

interface EmailAiPanelProps {
  selection: Selection;
  sendable: number;
  /** The text written so far, read when a message goes to the assistant, so typing never draws this panel. */
  readDraft: () => { subject: string; body: string };
  onUse: (draft: { subject: string; body: string }) => void;
  /** Told when a message goes to the assistant: the chat is then something closing would lose. */
  onTalk?: () => void;
}

// Beside a text being typed: drawn again only when what it is given changes.
export const EmailAiPanel = memo(function EmailAiPanel({ selection, sendable, readDraft, onUse, onTalk }: EmailAiPanelProps) {
  const ai = useEmailAi({ selection, readDraft, onUse, onTalk });
  const { current, server, busy, provider, model, pickerOpen } = ai;
  return (
    <section className={styles.panel} data-testid="email-ai-panel" aria-label="Email AI">
      <header className={styles.header}>
        <Icon name="spark" size={15} />
        <strong>Email AI</strong>
        <span className={styles.sub}>{`Writes one email that fits all ${sendable} ${sendable === 1 ? 'person' : 'people'}`}</span>
      </header>
      <div className={styles.pickerBox}>
        <button type="button" className={styles.picker} data-testid="email-ai-picker" disabled={server === null} aria-expanded={pickerOpen} onClick={ai.togglePicker}>
          {current ? (
            <>
              <ProviderBadge provider={current.provider} />
              <span>{provider?.label ?? current.provider}</span>
              <span className={styles.dim}>·</span>
              <span>{model?.label ?? current.model}</span>
              <SourceTag source={current.source} />
            </>
          ) : (
            <span>{server === null || busy ? 'Looking for assistants…' : 'No assistant yet. Connect this computer'}</span>
          )}
          <Icon name="chevD" size={13} />
        </button>
        {pickerOpen ? (
          <EmailAiPicker bridge={ai.bridge} server={server} serverError={ai.serverError} selection={current} onConnect={ai.connect} onClose={ai.closePicker}
            onChoose={ai.choose} onSettingsChange={ai.settingsChanged} />
        ) : null}
      </div>
      <EmailAiLog ai={ai} />
      <EmailAiComposer ai={ai} />
    </section>
  );
});
