// The From line: which of the signed-in addresses and aliases sends the message.
import { translate } from '../catalog/catalog';
import type { FromOption } from '../bridge/types';
import { Icon, Tooltip, cx } from '../ui';
import type { DraftEditor } from './useDraftEditor';
import { useFromOptions } from './useFromOptions';
import styles from './FromChooser.module.css';

export function FromChooser({ editor, compact = false }: { editor: DraftEditor; compact?: boolean }) {
  const options = useFromOptions().data ?? [];
  const d = editor.draft!;
  const value = d.fromAliasId ?? d.fromAddress ?? '';
  const choose = (key: string) => {
    const o = options.find((x) => (x.aliasId ?? x.address) === key);
    if (!o) return;
    const otherAccount = o.accountId !== d.accountId;
    editor.update({ accountId: o.accountId, fromAddress: o.address, fromAliasId: o.aliasId ?? null });
    // Templates belong to an address: another account's address drops it.
    if (d.templateId && otherAccount) void editor.chooseTemplate(null);
  };
  return (
    <Tooltip content={translate('compose.switchFrom')}>
      <span className={cx(styles.mono, styles.mark, compact && styles.markOn)}>
        <span data-testid="compose-from">{d.fromAddress ?? ''}</span>
        <Icon name="dots2" size={12} />
        <select className={styles.composeFromSelect} aria-label={translate('compose.from')} value={value} onChange={(e) => choose(e.target.value)} data-testid="compose-from-select">
          {options.map((o: FromOption) => (
            <option key={o.aliasId ?? o.address} value={o.aliasId ?? o.address}>{o.address}</option>
          ))}
        </select>
      </span>
    </Tooltip>
  );
}
