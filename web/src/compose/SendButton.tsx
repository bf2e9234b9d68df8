// Send, with the send-later menu beside it.
import { translate } from '../catalog/catalog';
import { Button, cx } from '../ui';
import { DateTimeMenu } from '../ui/DateTimeMenu';
import { sendLaterChoices } from '../ui/times';
import styles from './SendButton.module.css';

export function SendButton({ disabled, onSend, onSchedule }: { disabled: boolean; onSend: () => void; onSchedule: (at: number) => void }) {
  return (
    <span className={styles.row}>
      <Button className={styles.send} icon="send" disabled={disabled} onClick={onSend} data-testid="send">
        {translate('action.send')}
      </Button>
      <DateTimeMenu label={translate('later.menu')} choices={sendLaterChoices()} confirmLabel={translate('later.schedule')} onPick={onSchedule}
        side="right" placement="above"
        trigger={(toggle, open) => (
          <button type="button" className={cx(`ornevo-btn-primary ${styles.sendLater}`, styles.sendLater2, disabled && styles.sendLater2On)} data-testid="send-later" aria-label={translate('later.sendLater')} title={open ? undefined : translate('later.sendLater')}
            aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={toggle}>
            ▾
          </button>
        )} />
    </span>
  );
}
