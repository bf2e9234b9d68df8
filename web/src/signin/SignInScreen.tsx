// The screen shown while no address is signed in.
import { translate } from '../catalog/catalog';
import type { Desk } from '../frame/desk';
import { LinuxHeaderBar, MacDragArea, WinTitleBar } from '../frame/chrome';
import { UpdateBar } from '../frame/UpdateBar';
import { Wordmark } from '../ui';
import { SignInForm } from './SignInForm';
import { useScreenShown } from '../frame/firstScreen';
import styles from './SignInScreen.module.css';

export function SignInScreen({ desk }: { desk: Desk }) {
  useScreenShown();
  return (
    <div data-testid="signin-screen" className={styles.screen}>
      {desk === 'win' ? <WinTitleBar /> : desk === 'linux' ? <LinuxHeaderBar title={translate('app.name')} subtitle={translate('signin.submit')} /> : <MacDragArea />}
      <main className={styles.middle}>
        <div className={styles.column}>
          <Wordmark size={30} wordSize={18} />
          <h1 className={`font-display ${styles.title}`}>{translate('signin.title')}</h1>
          <p className={styles.subtitle}>{translate('signin.subtitle')}</p>
          <div className={styles.card}>
            <SignInForm />
          </div>
        </div>
      </main>
      <UpdateBar />
    </div>
  );
}
