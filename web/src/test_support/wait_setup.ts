// Testing Library's waits (waitFor, findBy…) give up after WAIT_MS, on the one time scale, not
// after their own second.
import { configure } from "@testing-library/dom";

import { WAIT_MS } from "./wait";

configure({ asyncUtilTimeout: WAIT_MS });
