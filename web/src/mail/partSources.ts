// Where a message's pictures may come from in the picture viewer: message parts
// through the ov-part scheme (as each platform spells it) and the page's origin.
export const partSources = () => ['data:', 'ov-part:', 'http://ov-part.localhost', 'https://ov-part.localhost', location.origin].join(' ');
