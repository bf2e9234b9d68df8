// One message of a conversation shown open, with its own link bar and picture
// viewer, for views outside the reading pane (the Calendar's reading dialog).
import { useState } from 'react';
import type { Desk } from '../frame/desk';
import type { ThreadItem } from '../bridge/types';
import { ThreadMessage } from './ThreadMessage';
import { LinkBar } from './LinkBar';
import { ImageViewer } from './ImageViewer';
import { partSources } from './partSources';

export function OpenThreadItem({ item, messageId, desk, onRefresh }: { item: ThreadItem; messageId: string; desk: Desk; onRefresh: () => void }) {
  const [link, setLink] = useState<string | null>(null);
  const [image, setImage] = useState<string | null>(null);
  return (
    <>
      <ThreadMessage item={item} desk={desk} rowId={messageId} onImagesChanged={onRefresh} setLink={setLink} setImage={setImage} />
      {link ? <LinkBar address={link} links={item.outgoing ? [] : item.safety?.links ?? []} onClose={() => setLink(null)} /> : null}
      {image ? <ImageViewer src={image} sources={partSources()} onClose={() => setImage(null)} /> : null}
    </>
  );
}
