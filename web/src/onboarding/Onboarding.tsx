// The four-slide introduction shown once on a new installation.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../catalog/catalog';
import type { Desk } from '../frame/desk';
import { Button, Wordmark } from '../ui';
import { LinuxHeaderBar, MacDragArea, WinTitleBar } from '../frame/chrome';
import { useScreenShown } from '../frame/firstScreen';
import styles from './Onboarding.module.css';

export const slides = ['welcome', 'anywhere', 'later', 'private'] as const;
// Each slide's picture; the first is drawn as SVG, its header bar above the first row.
const pictures: Record<(typeof slides)[number], string> = {
  welcome: '/onboarding/welcome.svg', anywhere: '/onboarding/anywhere.webp', later: '/onboarding/later.webp', private: '/onboarding/private.webp',
};

export function Onboarding({ desk, onDone }: { desk: Desk; onDone: () => void }) {
  const [at, setAt] = useState(0);
  const next = useRef<HTMLButtonElement>(null);
  const last = at === slides.length - 1;
  const forward = () => (last ? onDone() : setAt((i) => Math.min(slides.length - 1, i + 1)));
  const back = () => setAt((i) => Math.max(0, i - 1));
  const done = useRef(onDone);
  done.current = onDone;
  const step = useRef({ forward, back });
  step.current = { forward, back };

  useScreenShown();
  useEffect(() => next.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'ArrowRight') step.current.forward();
      else if (e.key === 'ArrowLeft') step.current.back();
      else if (e.key === 'Escape') done.current();
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const id = slides[at];
  const title = translate(`onboarding.${id}.title`);
  return (
    <div className={styles.onboarding} data-testid="onboarding">
      {desk === 'win' ? <WinTitleBar /> : desk === 'linux' ? <LinuxHeaderBar title={translate('app.name')} subtitle={title} /> : <MacDragArea />}
      <main className={styles.row}>
        <div className="ov-onb-card">
          <div className="ov-onb-art" aria-hidden="true">
            {slides.map((s, i) => (
              <img key={s} className="ov-onb-img" src={pictures[s]} alt="" draggable={false} data-on={i === at ? '' : undefined} />
            ))}
          </div>
          <div className="ov-onb-text">
            <div className={styles.row2}>
              <Wordmark size={26} wordSize={16} />
              {!last ? (
                <button type="button" className="ov-onb-skip" data-testid="onboarding-skip" onClick={onDone}>{translate('onboarding.skip')}</button>
              ) : null}
            </div>
            <div key={id} className="ov-onb-copy" aria-live="polite">
              <div className={styles.step}>
                {translate('onboarding.step', { n: at + 1, total: slides.length })}
              </div>
              <h1 className={`font-display ${styles.title2}`}>{title}</h1>
              <p className={styles.muted}>{translate(`onboarding.${id}.body`)}</p>
            </div>
            <div className={styles.row3}>
              <div className={styles.row4} role="tablist" aria-label={translate('onboarding.dots')}>
                {slides.map((s, i) => (
                  <button key={s} type="button" role="tab" aria-selected={i === at} className="ov-onb-dot" data-on={i === at ? '' : undefined}
                    aria-label={translate('onboarding.step', { n: i + 1, total: slides.length })} onClick={() => setAt(i)} />
                ))}
              </div>
              {at > 0 ? (
                <Button className={styles.onboardingBack} variant="secondary" data-testid="onboarding-back" onClick={back}>{translate('onboarding.back')}</Button>
              ) : null}
              <Button className={styles.onboardingNext} ref={next} data-testid="onboarding-next" onClick={forward}>
                {translate(last ? 'onboarding.start' : 'onboarding.next')}
              </Button>
            </div>
          </div>
        </div>
      </main>
    </div>
  );
}
