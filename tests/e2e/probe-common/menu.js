// The menu entries every probe page answers alike, and the subscription that runs the page's
// own actions for the entries chosen.
import { invoke, registerCallback } from '/transport.js';

export async function answerMenu(actions) {
    const all = {
        help: () => invoke('show_help', {}),
        quit: () => invoke('exit_app', {}),
        'close-requested': () => invoke('exit_app', {}),
        ...actions,
    };
    const handler = registerCallback((event) => {
        all[event.payload.id]?.();
    });
    await invoke('event:listen', { event: 'menu', handler });
}
