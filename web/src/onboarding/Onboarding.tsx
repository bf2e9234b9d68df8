// The four-slide introduction shown once on a new installation.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../catalog/catalog';
import type { Desk } from '../frame/desk';
import { Button, Wordmark } from '../ui';
import { LinuxHeaderBar, MacDragArea, WinTitleBar } from '../frame/chrome';

export const slides = ['welcome', 'anywhere', 'later', 'private'] as const;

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
    <div data-testid="onboarding" style={{ position: 'fixed', inset: 0, display: 'flex', flexDirection: 'column', background: 'var(--c-bg)' }}>
      {desk === 'win' ? <WinTitleBar /> : desk === 'linux' ? <LinuxHeaderBar title={translate('app.name')} subtitle={title} /> : <MacDragArea />}
      <div style={{ flex: 1, minHeight: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', padding: '8px 24px 28px' }}>
        <div className="ov-onb-card">
          <div className="ov-onb-art" aria-hidden="true">
            {slides.map((s, i) => (
              <img key={s} className="ov-onb-img" src={`/onboarding/${s}.webp`} alt="" draggable={false} data-on={i === at ? '' : undefined} />
            ))}
          </div>
          <div className="ov-onb-text">
            <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
              <Wordmark size={26} wordSize={16} />
              {!last ? (
                <button type="button" className="ov-onb-skip" data-testid="onboarding-skip" onClick={onDone}>{translate('onboarding.skip')}</button>
              ) : null}
            </div>
            <div key={id} className="ov-onb-copy" aria-live="polite">
              <div style={{ fontSize: 12, fontWeight: 600, textTransform: 'uppercase', color: 'var(--c-accent)', letterSpacing: '.04em' }}>
                {translate('onboarding.step', { n: at + 1, total: slides.length })}
              </div>
              <h1 className="font-display" style={{ fontSize: 30, lineHeight: 1.15, fontWeight: 700, margin: '12px 0' }}>{title}</h1>
              <p style={{ fontSize: 14.5, lineHeight: 1.6, color: 'var(--c-fg-2)', margin: 0 }}>{translate(`onboarding.${id}.body`)}</p>
            </div>
            <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
              <div role="tablist" aria-label={translate('onboarding.dots')} style={{ display: 'flex', gap: 6, flex: 1 }}>
                {slides.map((s, i) => (
                  <button key={s} type="button" role="tab" aria-selected={i === at} className="ov-onb-dot" data-on={i === at ? '' : undefined}
                    aria-label={translate('onboarding.step', { n: i + 1, total: slides.length })} onClick={() => setAt(i)} />
                ))}
              </div>
              {at > 0 ? (
                <Button variant="secondary" data-testid="onboarding-back" onClick={back} style={{ height: 38 }}>{translate('onboarding.back')}</Button>
              ) : null}
              <Button ref={next} data-testid="onboarding-next" onClick={forward} style={{ height: 38, minWidth: 112 }}>
                {translate(last ? 'onboarding.start' : 'onboarding.next')}
              </Button>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
