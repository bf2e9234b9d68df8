// Write to many's footer: the note on a saved template, the save-as-template name form, the
// question before a send and the send button in its phases. The name takes no edits while the save
// is on its way.
import { Button, SavingFields } from '../../ui';
import type { WtmFooterState } from './useWtmSend';
import { peopleCount } from './writeToMany';
import styles from './WtmFooter.module.css';

export function WtmFooter({
  saved, nameForm, confirming, result, sendingNow, blocked, saveBlocked, savingTemplate, ready, onSend, onOpenName, onTypeName, onSaveTemplate, onCancelName, onCancelConfirm,
}: WtmFooterState) {
  return (
    <div className={styles.footer}>
      {saved ? (
        <span className={styles.hint} data-testid="wtm-saved-template">
          {saved.published ? 'Saved and published to Templates — it is under Use a template now.' : 'Saved to Templates as a draft (publishing failed) — publish it there to use it.'}{' '}
          <a href={saved.id ? `/templates/${encodeURIComponent(saved.id)}` : '/templates'}>Open in the designer</a>
        </span>
      ) : null}
      {nameForm !== null ? (
        <span className={styles.row} data-testid="wtm-save-template-form">
          <label htmlFor="wtm-template-name" className={styles.label}>Template name</label>
          <SavingFields saving={savingTemplate} note="Saving the template…" className={styles.nameField}>
            <input id="wtm-template-name" className={`ornevo-input ${styles.input}`} maxLength={120} autoFocus value={nameForm} onChange={(e) => onTypeName(e.target.value)}
              onKeyDown={(e) => { if (e.key === 'Enter') onSaveTemplate(); }} />
          </SavingFields>
          <Button variant="secondary" onClick={onCancelName}>Cancel</Button>
          <Button data-testid="wtm-save-template-confirm" disabled={!nameForm.trim() || savingTemplate} onClick={onSaveTemplate}>{savingTemplate ? 'Saving…' : 'Save'}</Button>
        </span>
      ) : !confirming ? (
        <Button variant="secondary" data-testid="wtm-save-template" disabled={saveBlocked !== null} disabledReason={saveBlocked} onClick={onOpenName}>Save as template</Button>
      ) : null}
      <span className={styles.spacer} />
      {confirming ? (
        <>
          <span data-testid="wtm-confirm">{ready === 1 ? `${ready} email goes out now.` : `${ready} separate emails go out now.`}</span>
          <Button variant="secondary" onClick={onCancelConfirm}>Cancel</Button>
        </>
      ) : null}
      <Button icon="send" data-testid="wtm-send" disabled={blocked !== null || sendingNow || result !== null} disabledReason={blocked} onClick={(e) => onSend(e.detail)}>
        {result ? 'Sent' : sendingNow ? 'Sending…' : confirming ? `Yes, send ${ready}` : `Send to ${peopleCount(ready)}`}
      </Button>
    </div>
  );
}
