import { invoke } from "../../../libraries/core";

export const updateUserBudget = <T = unknown>(budgetValue: number) =>
  invoke<T>("update_user_budget", { budgetValue, budgetFrac1: 0.5, budgetFrac2: 0.5, budgetFrac3: 0.5, fractions: [0.5, 0.5] });
