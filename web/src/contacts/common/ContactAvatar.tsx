// A contact's round mark: initials on the colour of its place in the list, with the company's logo at its corner.
import { useState } from 'react';
import { avatarColor, initials } from './marks';
import styles from './ContactAvatar.module.css';

export interface ContactAvatarProps {
  name: string;
  colorIndex: number;
  size?: number;
  logoUrl?: string | null;
  companyName?: string | null;
}

export function ContactAvatar({ name, colorIndex, size = 26, logoUrl, companyName }: ContactAvatarProps) {
  const [failed, setFailed] = useState<string | null>(null);
  const logo = logoUrl && failed !== logoUrl ? logoUrl : null;
  const box = Math.round(size * 0.58);
  return (
    <span className={styles.avatar} style={{ width: size, height: size, background: avatarColor(colorIndex), fontSize: Math.round(size * 0.38) }} aria-hidden="true">
      {initials(name)}
      {logo ? (
        <img className={styles.logo} src={logo} alt="" title={companyName ?? undefined} data-testid="contact-avatar-logo"
          style={{ width: box, height: box, right: -Math.round(box * 0.3), bottom: -Math.round(box * 0.3) }} onError={() => setFailed(logo)} />
      ) : null}
    </span>
  );
}
