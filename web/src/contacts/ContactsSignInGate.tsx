// Shown while no address on this computer belongs to a workspace account.
import { translate } from '../catalog/catalog';
import { appStore } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { dragRegion } from '../frame/chrome';
import { Button, Icon } from '../ui';
import styles from './ContactsSignInGate.module.css';

export function ContactsSignInGate({ desk }: { desk: Desk }) {
  return (
    <div className={styles.gate} data-testid="contacts-signin-gate">
      {desk !== 'linux' ? <div className={styles.drag} data-ov-drag="" onMouseDown={dragRegion} /> : null}
      <div className={styles.block}>
        <span className={styles.icon}><Icon name="users" size={20} /></span>
        <h2 className={styles.title}>{translate('contacts.signin.title')}</h2>
        <p className={styles.text}>{translate('contacts.signin.text')}</p>
        <Button icon="userplus" onClick={() => appStore.getState().set({ addAccountOpen: true })}>{translate('contacts.signin.action')}</Button>
      </div>
    </div>
  );
}
