// The search field over file names.
import { translate } from '../catalog/catalog';
import { SearchField } from '../ui';
import styles from './FileSearch.module.css';

export function FileSearch({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  return (
    <SearchField className={styles.search} label={translate('files.search')} placeholder={translate('files.search')} value={value}
      data-testid="files-search" onChange={(e) => onChange(e.target.value)} />
  );
}
