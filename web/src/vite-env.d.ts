/// <reference types="vite/client" />
declare const __OV_FRAME_SCRIPT_HASH__: string;
