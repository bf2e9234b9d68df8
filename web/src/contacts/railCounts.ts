// The People count of the Contacts rail. The engine reads a missing `totalContacts` as 0, so a 0
// beside audiences that hold people is no count at all; the People list's own total, read from
// the same service, is taken first once the list has it.
import type { ContactAudiences } from '../bridge/recurringTypes';

/** The query key under which the People list leaves the workspace's contact total for the rail. */
export const contactsTotalKey = (accountId: string | null) => ['contactsTotal', accountId] as const;

export function railPeopleCount(audiences: ContactAudiences | undefined, listTotal: number | null | undefined): number | null {
  if (typeof listTotal === 'number') return listTotal;
  if (!audiences) return null;
  if (audiences.totalContacts === 0 && audiences.audiences.some((a) => a.count > 0)) return null;
  return audiences.totalContacts;
}
