// Send, with the send-later menu beside it.
import { translate } from '../catalog/catalog';
import { Button } from '../ui';
import { DateTimeMenu } from '../ui/DateTimeMenu';
import { sendLaterChoices } from '../ui/times';

export function SendButton({ disabled, onSend, onSchedule }: { disabled: boolean; onSend: () => void; onSchedule: (at: number) => void }) {
  return (
    <span style={{ display: 'inline-flex' }}>
      <Button icon="send" disabled={disabled} onClick={onSend} data-testid="send" style={{ borderTopRightRadius: 0, borderBottomRightRadius: 0 }}>
        {translate('action.send')}
      </Button>
      <DateTimeMenu label={translate('later.menu')} choices={sendLaterChoices()} confirmLabel={translate('later.schedule')} onPick={onSchedule}
        side="right" placement="above"
        trigger={(toggle, open) => (
          <button type="button" className="ornevo-btn-primary" data-testid="send-later" aria-label={translate('later.sendLater')} title={translate('later.sendLater')}
            aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={toggle}
            style={{ border: 'none', borderLeft: '1px solid rgba(255,255,255,.35)', color: '#fff', borderRadius: '0 8px 8px 0', padding: '0 8px', cursor: disabled ? 'default' : 'pointer', opacity: disabled ? 0.6 : 1 }}>
            ▾
          </button>
        )} />
    </span>
  );
}
