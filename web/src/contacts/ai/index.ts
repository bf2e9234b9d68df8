// The shared AI chat pieces of the Contacts pages (the Email AI panel and the
// Company AI panel both use them).
export { ProviderBadge } from './ProviderBadge';
export { SourceTag } from './SourceTag';
export { AiSectionHeading } from './AiSectionHeading';
export { ModelRows } from './ModelRows';
export { AiStepList } from './AiStepList';
export { ChatTurn } from './ChatTurn';
export { chatReducer, chatStart, type ChatEvent, type ChatState, type ChatTurnBase } from './chatFlow';
export { BridgeSettings } from './BridgeSettings';
export { useBridgeStatus, useBridgeProbe, useServerProviders, useServerProvidersError } from './useBridgeStatus';
export { useLatestAbort } from './useLatestAbort';
export { useOpeningLineWriter, type OpeningLineWriterState } from './useOpeningLineWriter';
export { EmailAiPanel } from './EmailAiPanel';
