/// <reference types="vite/client" />
/** The message body frame's script (ui/frame-script.js) as the build minified it, and its hash. */
declare const __OV_FRAME_SCRIPT__: string;
declare const __OV_FRAME_SCRIPT_HASH__: string;
