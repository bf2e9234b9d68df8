// Send, with the send-later menu beside it.
import { translate } from '../catalog/catalog';
import { Button } from '../ui';
import { DateTimeMenu } from '../ui/DateTimeMenu';
import { sendLaterChoices } from '../ui/times';
import styles from './SendButton.module.css';

export function SendButton({ disabled, onSend, onSchedule }: { disabled: boolean; onSend: () => void; onSchedule: (at: number) => void }) {
  return (
    <span className={styles.text}>
      <Button className={styles.send} icon="send" disabled={disabled} onClick={onSend} data-testid="send">
        {translate('action.send')}
      </Button>
      <DateTimeMenu label={translate('later.menu')} choices={sendLaterChoices()} confirmLabel={translate('later.schedule')} onPick={onSchedule}
        side="right" placement="above"
        trigger={(toggle, open) => (
          <button type="button" className={`ornevo-btn-primary ${styles.sendLater}`} data-testid="send-later" aria-label={translate('later.sendLater')} title={translate('later.sendLater')}
            aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={toggle}
            style={{ cursor: disabled ? 'default' : 'pointer', opacity: disabled ? 0.6 : 1 }}>
            ▾
          </button>
        )} />
    </span>
  );
}
