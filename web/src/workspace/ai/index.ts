// The AI pieces the workspace pages share: the local bridge client, the
// stream reader, the probe, the opening-line writer and the chat logic.
export * from './assistStream';
export * from './bridge';
export * from './probe';
export * from './bridgeStatus';
export * from './openingLine';
export * from './chat';
export * from './answers';
