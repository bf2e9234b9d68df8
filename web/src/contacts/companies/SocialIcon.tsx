// The 16-by-16 mark of a social network in the current text colour; any other value draws a link.
import type { SocialNetworkKey } from '../../workspace/socialProfiles';

// Simple letter marks of our own in a rounded square: recognisable by their initials, no brand artwork.
const letters: Record<SocialNetworkKey, string> = {
  linkedin: 'in', x: 'X', facebook: 'f', instagram: 'ig', youtube: '▶', tiktok: 'tt', github: 'gh', xing: 'x',
  pinterest: 'P', threads: '@', mastodon: 'M', bluesky: 'bs', whatsapp: 'wa', telegram: 'tg',
};

export function SocialIcon({ network }: { network: string }) {
  const letter = (letters as Record<string, string | undefined>)[network];
  if (!letter) {
    return (
      <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" aria-hidden="true" data-social-icon={network}>
        <path d="M6.5 9.5l3-3M7 4.5l1-1a2.5 2.5 0 013.5 3.5l-1 1M9 11.5l-1 1A2.5 2.5 0 014.5 9l1-1" />
      </svg>
    );
  }
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" data-social-icon={network}>
      <rect x="0.75" y="0.75" width="14.5" height="14.5" rx="3.5" fill="none" stroke="currentColor" strokeWidth="1.5" />
      <text x="8" y="11" textAnchor="middle" fontSize={letter.length > 1 ? 7 : 9} fontWeight="700" fill="currentColor" fontFamily="sans-serif">{letter}</text>
    </svg>
  );
}
