// The fund catalogue is one of the loads every sign-in waits for.
import { addSignInLoad } from "../../context/auth/auth_store";
import { loadFundCatalogue } from "./fund_store";

addSignInLoad("fund catalogue", loadFundCatalogue);
