// The messages a body frame posts to the pane, checked for shape.
export type FrameMessage = { kind: 'height'; px: number } | { kind: 'link'; href: string } | { kind: 'image'; src: string };

/** A frame message of the expected shape, or null. */
export function readFrameMessage(data: unknown): FrameMessage | null {
  if (!data || typeof data !== 'object') return null;
  const m = data as Record<string, unknown>;
  if (m.ov !== 'ov-mail-body') return null;
  if (m.kind === 'height' && typeof m.px === 'number' && Number.isFinite(m.px)) return { kind: 'height', px: m.px };
  if (m.kind === 'link' && typeof m.href === 'string') return { kind: 'link', href: m.href };
  if (m.kind === 'image' && typeof m.src === 'string') return { kind: 'image', src: m.src };
  return null;
}

