// The fund catalogue is one of the loads every sign-in waits for; the sign-in after a password reset
// fills it only when it is empty.
import { addSignInLoad, FUND_CATALOGUE_LOAD, onResetFundList } from "../../context/auth/auth_store";
import { fillEmptyFundList, loadFundCatalogue } from "./fund_store";

addSignInLoad(FUND_CATALOGUE_LOAD, loadFundCatalogue);
onResetFundList(fillEmptyFundList);
