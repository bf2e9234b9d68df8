// The templates an address offers, to write a draft with one of them.
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { Dialog, Icon } from '../ui';
import styles from './TemplatePicker.module.css';

interface TemplatePickerProps {
  accountId: string;
  address: string;
  open: boolean;
  onClose: () => void;
  onPick: (templateId: string) => void;
}

export function TemplatePicker({ accountId, address, open, onClose, onPick }: TemplatePickerProps) {
  const list = useQuery({
    queryKey: ['templates', accountId],
    queryFn: () => engineApi.templates(accountId),
    enabled: open,
    staleTime: 30_000,
    retry: false,
  });
  return (
    <Dialog open={open} onClose={onClose} title={translate('template.choose')} width={420} testId="template-picker">
      {list.isPending ? <p className={styles.note}>{translate('template.loading')}</p>
        : list.isError ? <p className={styles.error}>{list.error instanceof Error ? list.error.message : String(list.error)}</p>
        : list.data.length === 0 ? <p className={styles.note}>{translate('template.none', { address })}</p>
        : (
          <div className={styles.list}>
            {list.data.map((t) => (
              <button key={t.id} type="button" className={styles.option} data-testid={`template-option-${t.publicId}`}
                onClick={() => { onClose(); onPick(t.id); }}>
                <Icon name="book" size={16} />
                <span className={styles.text}>
                  <span className={styles.name}>{t.name}</span>
                  <span className={styles.id}>{t.publicId}{t.madeBy ? ` · ${translate('template.madeBy', { address: t.madeBy })}` : ''}</span>
                </span>
              </button>
            ))}
          </div>
        )}
    </Dialog>
  );
}
