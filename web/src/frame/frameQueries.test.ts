import { describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { outboxPoll, workspaceAccount } from './frameQueries';

vi.mock('../bridge/engineApi', () => ({
  engineApi: { outbox: vi.fn(async () => []), contactsAccount: vi.fn(async () => ({ email: 'ada@acme.example' })) },
}));

// As the frame's render does: the observer's result, with only what the frame reads touched.
function observed(client: QueryClient, options: object, touch: (result: { data?: unknown }) => void) {
  const observer = new QueryObserver(client, options as never);
  const heard = vi.fn();
  const stop = observer.subscribe(heard);
  touch(observer.trackResult(observer.getCurrentResult()));
  return { heard, stop };
}

describe("the frame's background queries", () => {
  it('tell the frame nothing of an outbox poll, and only the data of the workspace account', async () => {
    const client = new QueryClient();
    const outbox = observed(client, outboxPoll, () => {});
    await vi.waitFor(() => expect(client.getQueryState(['outbox'])?.status).toBe('success'));
    await client.refetchQueries({ queryKey: ['outbox'] });
    expect(outbox.heard).not.toHaveBeenCalled();
    outbox.stop();

    // Off the Contacts tab another view's read of the account is not the frame's news; on it, its data is.
    const onMail = observed(client, workspaceAccount('a1', false), () => {});
    await client.fetchQuery({ queryKey: ['contactsAccount', 'a1'], queryFn: async () => ({ email: 'ada@acme.example' }) });
    expect(onMail.heard).not.toHaveBeenCalled();
    onMail.stop();
    const onContacts = observed(client, workspaceAccount('a1', true), (r) => r.data);
    client.setQueryData(['contactsAccount', 'a1'], { email: 'grace@acme.example' });
    await vi.waitFor(() => expect(onContacts.heard).toHaveBeenCalled());
    expect(onContacts.heard.mock.lastCall?.[0].data).toEqual({ email: 'grace@acme.example' });
    onContacts.stop();
  });
});
